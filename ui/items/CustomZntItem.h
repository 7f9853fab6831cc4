#pragma once

#include <utility>

namespace Znt {

// Marks an editor item as one of the engine's own (it reaches the engine through
// its owning front-end root). It adds nothing: constructors and destructor are T's.
template <class T>
class CustomZntItem : public T
{
public:
    template <class... Arguments>
    explicit CustomZntItem(Arguments&&... arguments) : T(std::forward<Arguments>(arguments)...)
    {
    }
};

} // namespace Znt
