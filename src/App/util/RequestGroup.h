#pragma once

#include <functional>
#include <memory>

// The outcome of a request together with the requests it starts: each request of the group is
// begun and ended once; done(ok) runs once, when the last one has ended, ok only when every one
// succeeded. A group without done only counts. GUI thread only.
class RequestGroup
{
public:
    using Done = std::function<void(bool ok)>;

    // A group with its first request already begun.
    static std::shared_ptr<RequestGroup> start(Done done)
    {
        auto group = std::shared_ptr<RequestGroup>(new RequestGroup(std::move(done)));
        group->m_pending = 1;
        return group;
    }

    void begin() { ++m_pending; }
    void end(bool ok)
    {
        m_ok = m_ok && ok;
        if (--m_pending == 0 && m_done) {
            const Done done = std::move(m_done);
            m_done = nullptr;
            done(m_ok);
        }
    }

private:
    explicit RequestGroup(Done done) : m_done(std::move(done)) {}

    Done m_done;
    int m_pending = 0;
    bool m_ok = true;
};
