#include "model/Good.h"

// Named by its folder, not as ../model/Good.h: nothing to refuse here.
int Good()
{
    return 1;
}
