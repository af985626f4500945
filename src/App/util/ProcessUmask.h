#pragma once

#include <QFileDevice>

#include <sys/types.h>

// The program creates its files and folders for the user alone (umask 077); what it makes for the
// user outside its data folder (downloads, the programs it starts) keeps the user's own umask.
namespace ProcessUmask {

// Sets the program's umask to 077 and keeps the one it had; once, before anything is created.
void restrict();
// The umask the program was started with (the present one when restrict() was not called).
mode_t user();
// Read and write as the user's umask grants them, for files made for the user.
QFileDevice::Permissions userFilePermissions();

} // namespace ProcessUmask
