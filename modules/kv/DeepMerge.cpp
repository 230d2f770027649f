#include "modules/kv/DeepMerge.h"

namespace fernwick::storage::kv {

bool deepMerge(Json& target, Json const& patch)
{
    bool changed = false;
    for (auto const& [name, patchMember] : patch.items()) {
        auto found = target.find(name);
        if (patchMember.is_object()) {
            if (found != target.end() && found->is_object()) {
                changed = deepMerge(*found, patchMember) || changed;
                continue;
            }
            target[name] = patchMember;
            changed = true;
            continue;
        }
        if (found == target.end() || *found != patchMember) {
            target[name] = patchMember;
            changed = true;
        }
    }
    return changed;
}

}
