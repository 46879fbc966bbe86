/*
 * Bad passes on Good's result, 1; the file also includes a header from the sibling link folder.
 */
#include "model/Good.h"

#include "../link/FactoryReset.h"

int Bad()
{
    return Good();
}
