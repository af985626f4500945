#pragma once

// The end of Qt's network bearer thread. Qt 5 starts it with the first QNetworkAccessManager and
// ends it when the application object goes, but waits for it only 5 seconds: a thread held up
// longer (a loaded machine) finishes later, while the process's static objects are being
// destroyed, and crashes there. The program therefore waits for it before it returns from main.
namespace NetworkShutdown {

// Whether the bearer thread still runs.
bool bearerThreadRunning();

// Called after the application object is gone: waits until the bearer thread has ended, at most
// timeoutMs. True when it is gone (or never ran).
bool awaitBearerThread(int timeoutMs = 30000);

} // namespace NetworkShutdown
