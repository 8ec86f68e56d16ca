#pragma once

#include <functional>
#include <type_traits>
#include <utility>

namespace marlix {

template <typename Signature> class Port;

// One way out of a controller: a send, a question to another part, a window to open. Ports are
// filled by name where the controller is built. A port left unfilled does nothing and answers the
// empty value of its type (false, 0, null, an empty text), as the connection's unassigned events
// are skipped: a test fills the ports its case is about, and a part the session does not have
// yet is simply not asked. Ports structs declare each port with `{}`, so that a struct built from
// its references alone compiles without a warning.
template <typename R, typename... Args> class Port<R(Args...)>
{
public:
    Port() = default;
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Port> &&
                                                      std::is_invocable_r_v<R, F&, Args...>>>
    Port(F function) : m_function(std::move(function))
    {}

    R operator()(Args... args) const
    {
        if (m_function)
            return m_function(std::forward<Args>(args)...);
        return R();
    }

    explicit operator bool() const { return static_cast<bool>(m_function); }

private:
    std::function<R(Args...)> m_function;
};

} // namespace marlix
