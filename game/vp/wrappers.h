// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <utility>

// The three ways a vp object stands for an engine object. Every vpC...KV class that wraps something lists
// its wrapper base first and its vp interface second, so the interface does not sit at the start of the
// object: code holding an interface pointer destroys it only through the interface's virtual destructor.
//
// vp objects are handed out as std::shared_ptr to their interface. Operations that return a view of an
// engine object that already exists build a new vp object on every call, so comparing vp pointers says
// nothing about the engine objects behind them.

// The vp object reaches the engine object it stands for by pointer (not owned unless the class says so).
template <class T>
class vpIBaseComponentWrapper {
public:
    explicit vpIBaseComponentWrapper(T* component = nullptr) : m_component(component) {}
    virtual ~vpIBaseComponentWrapper() = default;

    T* GetComponent() const { return m_component; }

protected:
    T* m_component;
};

// The vp object is itself a T; its component is null while it stands for itself and points to another T
// when it is a view of that one.
template <class T>
class vpIComponentWrapper : public T, public vpIBaseComponentWrapper<T> {
public:
    template <class... TArgs>
    explicit vpIComponentWrapper(T* component, TArgs&&... args)
        : T(std::forward<TArgs>(args)...), vpIBaseComponentWrapper<T>(component) {}
    ~vpIComponentWrapper() = default;

    // The T the object acts on: the viewed one, else itself.
    T* Subject() { return this->m_component ? this->m_component : static_cast<T*>(this); }
    const T* Subject() const { return this->m_component ? this->m_component : static_cast<const T*>(this); }
};

// The vp object owns a value of T: a small engine value, or a shared pointer to an engine asset.
template <class T>
class vpIBaseComponentRefWrapper {
public:
    vpIBaseComponentRefWrapper() = default;
    explicit vpIBaseComponentRefWrapper(T component) : m_component(std::move(component)) {}
    virtual ~vpIBaseComponentRefWrapper() = default;

    T& GetComponentRef() { return m_component; }
    const T& GetComponentRef() const { return m_component; }

protected:
    T m_component;
};
