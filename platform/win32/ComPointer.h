#pragma once

#include <utility>

#include <unknwn.h>

// Inside the Windows side only: one reference to a COM object, released when it goes.
template <class Interface>
class ComPointer {
public:
    ComPointer() = default;
    ComPointer(const ComPointer& other) : object(other.object)
    {
        if (object != nullptr)
            object->AddRef();
    }
    ComPointer(ComPointer&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    ComPointer& operator=(ComPointer other) noexcept
    {
        std::swap(object, other.object);
        return *this;
    }
    ~ComPointer() { Reset(); }

    void Reset()
    {
        if (object != nullptr)
            std::exchange(object, nullptr)->Release();
    }
    Interface* Get() const { return object; }
    Interface* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }
    // For a call that hands out a reference: what was held is released first.
    Interface** Out()
    {
        Reset();
        return &object;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }

private:
    Interface* object = nullptr;
};
