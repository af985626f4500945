#pragma once

#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <utility>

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

// A value (of a type that cannot be atomic) one thread writes while others read it, guarded by
// a lock of its own; copying reads it once under that lock.
template <typename T> class LockedValue
{
public:
    LockedValue(T value = T()) : m_value(std::move(value)) {}
    LockedValue(const LockedValue &other) : m_value(other.load()) {}
    LockedValue &operator=(const LockedValue &other)
    {
        store(other.load());
        return *this;
    }
    LockedValue &operator=(T value)
    {
        store(std::move(value));
        return *this;
    }

    operator T() const { return load(); }
    T load() const
    {
        QMutexLocker locker(&m_mutex);
        return m_value;
    }
    void store(T value)
    {
        {
            QMutexLocker locker(&m_mutex);
            std::swap(m_value, value);
        }
        // the old value goes here, outside the lock
    }

private:
    mutable QMutex m_mutex;
    T m_value;
};
