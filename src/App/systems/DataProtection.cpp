#include "systems/IDataProtection.h"
#include "systems/linux/KeyFileDataProtection.h"
#include "util/AppHelper.h"

IDataProtection *IDataProtection::currentUser()
{
    static KeyFileDataProtection protection(AppHelper::GetAppDataPath() + QStringLiteral("/config/user.key"));
    return &protection;
}
