#include "shared_directory.h"

#include <windows.h>

#include "internal/security_descriptor.h"

using installsupport::internal::BuildSharedDirectorySecurity;
using installsupport::internal::SharedDirectorySecurity;

int CreateSharedDirectory(const wchar_t* path)
{
    if (path == nullptr) {
        return 0;
    }
    // Released when the call has returned: the SID, the list, the descriptor.
    SharedDirectorySecurity security = BuildSharedDirectorySecurity();
    if (security) {
        // The result is not examined: the operation tells its caller nothing.
        CreateDirectoryW(path, &security.attributes);
    }
    return 0;
}
