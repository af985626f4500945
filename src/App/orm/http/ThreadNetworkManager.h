#pragma once

class QNetworkAccessManager;

// One network access manager per thread, shared by every request sent from that thread so that
// connections are reused. It is created on first use and deleted when its thread finishes (the
// GUI thread's one with the application object).
namespace ThreadNetworkManager {

QNetworkAccessManager *current();

} // namespace ThreadNetworkManager
