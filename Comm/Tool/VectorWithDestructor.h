#pragma once

#include <type_traits>
#include <vector>

// A vector of object pointers that owns its objects: they are deleted with the vector.
template <typename T> class VectorWithDestructor : public std::vector<T>
{
    static_assert(std::is_pointer<T>::value, "VectorWithDestructor holds owning pointers");

public:
    using std::vector<T>::vector;
    VectorWithDestructor() = default;
    VectorWithDestructor(const VectorWithDestructor &) = delete;
    VectorWithDestructor &operator=(const VectorWithDestructor &) = delete;
    ~VectorWithDestructor()
    {
        for (T item : *this)
            delete item;
    }
};
