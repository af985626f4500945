#pragma once

class QNetworkAccessManager;

// One network access manager per thread, shared by every request sent from that thread so that
// connections are reused. It is created on first use and deleted when its thread finishes (the
// GUI thread's one first thing as the application object goes, so that its network thread has
// ended before the application object is gone).
namespace ThreadNetworkManager {

QNetworkAccessManager *current();

} // namespace ThreadNetworkManager
