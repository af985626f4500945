#pragma once

#include <QString>

// Microphone names of the installation, as settings with the installation defaults.
namespace MicrophoneNames {

// The name by which the system lists a product's own microphone (/Setting/ProductMicName).
QString product();
// The audio input of a device that sends its own audio (/Setting/ProModelMicName).
QString proModel();

} // namespace MicrophoneNames
