#pragma once

// Whether the system has a Bluetooth adapter to scan with.
namespace BluetoothAdapter {

// The Linux backing looks for an adapter in /sys/class/bluetooth.
bool present();

} // namespace BluetoothAdapter
