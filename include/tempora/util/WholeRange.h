#pragma once

// A range of whole numbers a setting takes, both ends included, kept where the setting is
// defined so that every front end checks the same bounds.

namespace tempora {

struct WholeRange {
    long long low;
    long long high;
};

}  // namespace tempora
