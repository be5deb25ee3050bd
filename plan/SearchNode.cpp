#include "tempora/plan/SearchNode.h"

#include <algorithm>

namespace tempora {

bool SearchNode::operator<(const SearchNode& other) const {
    // A state read as an unsigned number, variable i weighing 2 to the power i.
    const unsigned long thisValue = systemState.stateBitset.to_ulong();
    const unsigned long otherValue = other.systemState.stateBitset.to_ulong();
    if (thisValue != otherValue) {
        return thisValue < otherValue;
    }
    // Over the common length the first differing entry decides; when none differs the
    // shorter progress is less, so the order stays consistent with equality.
    return std::lexicographical_compare(chainProgress.begin(), chainProgress.end(), other.chainProgress.begin(),
                                        other.chainProgress.end());
}

bool SearchNode::operator==(const SearchNode& other) const {
    return systemState.stateBitset == other.systemState.stateBitset && chainProgress == other.chainProgress;
}

}  // namespace tempora
