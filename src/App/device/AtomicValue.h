#pragma once

#include <atomic>

// A value one thread writes and others read without a lock, in a record that is copied
// member by member: copying reads the value once.
template <typename T> class AtomicValue
{
public:
    AtomicValue(T value = T()) : m_value(value) {}
    AtomicValue(const AtomicValue &other) : m_value(other.load()) {}
    AtomicValue &operator=(const AtomicValue &other)
    {
        m_value.store(other.load());
        return *this;
    }
    AtomicValue &operator=(T value)
    {
        m_value.store(value);
        return *this;
    }

    operator T() const { return load(); }
    T load() const { return m_value.load(); }

private:
    std::atomic<T> m_value;
};
