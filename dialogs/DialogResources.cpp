#include "dialogs/DialogResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
void InitializeDialogResources()
{
    Q_INIT_RESOURCE(resources);
#ifdef RURE4_VERSION_RESOURCE
    Q_INIT_RESOURCE(version);
#endif
}
