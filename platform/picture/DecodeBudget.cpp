#include "DecodeBudget.h"

namespace platform::picture {

DecodeBudget& budget()
{
    static DecodeBudget b;
    return b;
}

qint64 decodeBytesInUse()
{
    return budget().inUse();
}

qint64 decodeBytesPeak()
{
    return budget().peak(false);
}

void resetDecodePeak()
{
    budget().peak(true);
}

} // namespace platform::picture
