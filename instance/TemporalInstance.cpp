/*
 * Prints a line to out for each event whose earliest time point is not below its latest, and
 * returns whether there was none.
 */
#include "tempora/instance/TemporalInstance.h"

namespace tempora {

bool TemporalInstance::checkTimeIntervals(std::ostream& out) const {
    bool consistent = true;
    for (const Event& event : vectOfEvents) {
        // Written as a negated less-than, so equal bounds such as 3 and 3 fail, and so does NaN.
        if (!(event.earliestTimePoint < event.latestTimePoint)) {
            out << "Event " << event.name << ": Inconsistent time interval information";
            endLine(out);
            consistent = false;
        }
    }
    return consistent;
}

}  // namespace tempora
