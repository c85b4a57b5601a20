// The change bits of one object on their way to its one handler: held back while the object's
// events are suspended and reported together, once, when they resume.
#ifndef KERBOS_MODEL_CHANGEGATE_H
#define KERBOS_MODEL_CHANGEGATE_H

#include <cstdint>
#include <functional>
#include <utility>

class CChangeGate {
public:
    using Handler = std::function<void(std::uint32_t reported)>;

    void SetHandler(Handler handler) { m_handler = std::move(handler); }
    bool Suspended() const { return m_suspended; }

    // Resuming reports what was held back, if anything.
    void Suspend(bool suspend) {
        m_suspended = suspend;
        if (!suspend) Raise(0);
    }

    // Reports `bits` with whatever was held back; nothing when both are empty.
    void Raise(std::uint32_t bits) {
        if (m_suspended) {
            m_pending |= bits;
            return;
        }
        const std::uint32_t all = bits | m_pending;
        if (all == 0) return;
        m_pending = 0;
        if (m_handler) m_handler(all);
    }

private:
    Handler m_handler;
    bool m_suspended = false;
    std::uint32_t m_pending = 0;
};

#endif
