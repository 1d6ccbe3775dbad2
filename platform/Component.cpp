/*
 * Keeps the two-way link between an owner and its components, which do not own each other's
 * memory. Either side may be destroyed first.
 */
#include "platform/Component.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner, AnsiString name) : owner(owner), name(std::move(name))
{
    if (owner != nullptr)
        owner->components.push_back(this);
}

TComponent::~TComponent()
{
    if (owner != nullptr)
        std::erase(owner->components, this);
    // Orphans the survivors, so their own destructors do not reach into this dead owner's list.
    for (TComponent* component : components)
        component->owner = nullptr;
}

TComponent* TComponent::FindComponent(const AnsiString& componentName) const
{
    const auto found = std::find_if(components.begin(), components.end(),
                                    [&](const TComponent* component) { return component->Name() == componentName; });
    return found != components.end() ? *found : nullptr;
}
