#pragma once

// The application's shared print settings: one process-wide object that every print operation
// reads and that the print module changes in place, so a change stays in force for the rest of
// the process. It lives in memory only.

#include <mutex>

namespace fernwick::platform {

// How content larger than the paper is split across sheets along one axis.
enum class Pagination { Automatic, Fit, Clip };

struct PrintInfo {
    Pagination horizontalPagination = Pagination::Clip;
    Pagination verticalPagination = Pagination::Automatic;
    bool horizontallyCentred = true;
    bool verticallyCentred = false;
    // Margins in points (1/72 inch) between the paper's edge and the area that is printed on.
    double topMargin = 90;
    double bottomMargin = 90;
    double leftMargin = 72;
    double rightMargin = 72;

    bool operator==(PrintInfo const&) const = default;
};

// The shared settings. Any thread; each call sees and makes a whole, consistent set.
class SharedPrintInfo {
public:
    [[nodiscard]] PrintInfo get() const
    {
        std::lock_guard lock(m_mutex);
        return m_info;
    }
    template<typename Change> PrintInfo update(Change&& change)
    {
        std::lock_guard lock(m_mutex);
        change(m_info);
        return m_info;
    }

private:
    mutable std::mutex m_mutex;
    PrintInfo m_info;
};

// The one instance of the process.
inline SharedPrintInfo& sharedPrintInfo()
{
    static SharedPrintInfo instance;
    return instance;
}

}
