/*
 * Checks the time interval of each event and goes on after a bad one, so that one call reports
 * them all to `out`.
 */
#include "tempora/instance/TemporalInstance.h"

namespace tempora {

bool TemporalInstance::checkTimeIntervals(std::ostream& out) const {
    return checkTimeIntervals(out, IntervalPoints::refused);
}

bool TemporalInstance::checkTimeIntervals(std::ostream& out, IntervalPoints points) const {
    bool consistent = true;
    for (const Event& event : vectOfEvents) {
        // An interval from 5 to 5 passes with fixedTimes and fails otherwise; 7 to 5 fails either
        // way.
        const bool taken = points == IntervalPoints::fixedTimes ? event.earliestTimePoint <= event.latestTimePoint
                                                                : event.earliestTimePoint < event.latestTimePoint;
        if (!taken) {
            out << "Event " << event.name << ": Inconsistent time interval information";
            endLine(out);
            consistent = false;
        }
    }
    return consistent;
}

}  // namespace tempora
