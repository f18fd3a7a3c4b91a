#pragma once

// Busy loops on every core while it lives: a machine whose processors are all taken, for the
// checks and benchmarks that must hold there too.

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

class BusyCores
{
public:
    BusyCores()
    {
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            m_threads.emplace_back([this] {
                volatile unsigned long long n = 0;
                while (!m_stop)
                    n = n + 1;
            });
    }
    ~BusyCores()
    {
        m_stop = true;
        for (std::thread &t : m_threads)
            t.join();
    }
    BusyCores(const BusyCores &) = delete;
    BusyCores &operator=(const BusyCores &) = delete;

private:
    std::atomic_bool m_stop{false};
    std::vector<std::thread> m_threads;
};
