#pragma once

#include <vector>

#include "platform/Types.h"

// A named part of a form. The owner keeps a list of its components so that stored layouts can
// refer to one another by name (a media player's display is named, not pointed at).
class TComponent : public TObject {
public:
    TComponent(TComponent* owner, AnsiString name);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const AnsiString& Name() const { return name; }
    TComponent* Owner() const { return owner; }
    TComponent* FindComponent(const AnsiString& componentName) const;

private:
    TComponent* owner;
    AnsiString name;
    std::vector<TComponent*> components;
};
