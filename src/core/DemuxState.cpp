/*
 * Defines the shared demuxState and empties its fields about the set.
 */
#include "core/DemuxState.h"

DemuxState demuxState;

void DemuxState::ResetSet()
{
    setDirectory.clear();
    setFileCount = 0;
    setBaseName.clear();
    setIsNumbered = false;
    droppedPath.clear();
}
