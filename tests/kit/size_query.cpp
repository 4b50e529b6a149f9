// SPDX-License-Identifier: MIT
#include "size_query.h"

#include <stdio.h>

#include <utility>

#include "files.h"

namespace {

std::string Shown(wchar_t character)
{
    char text[16];
    snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
    return text;
}

std::string Quoted(const std::wstring& text)
{
    return "\"" + Utf8(text) + "\"";
}

class BoundaryRun {
public:
    BoundaryRun(const SizeQuery& operation, const std::wstring& value, int needed,
                const SizeQueryProtocol& protocol, std::vector<std::string>& faults)
        : operation_(operation), value_(value), needed_(needed),
          answer_(needed + protocol.queryExcess), protocol_(protocol), faults_(faults)
    {
    }

    void Query() { ExpectResult("query (null, 0)", operation_(nullptr, 0), answer_); }

    void Run(int capacity)
    {
        const bool holdsOneAtLeast =
            protocol_.shortCapacity == ShortCapacity::StoresEmptyStringAlways;
        const int room = holdsOneAtLeast && capacity < 1 ? 1 : capacity;
        GuardedBuffer buffer(static_cast<size_t>(room), protocol_.shape);
        buffer.Fill(kSentinel);
        const std::string label = Label(capacity);
        const int result = operation_(buffer.data(), capacity);
        if (capacity < needed_) {
            const bool answersOne = protocol_.shortResult == ShortResult::One && capacity > 0;
            ExpectResult(label, result, answersOne ? 1 : answer_);
            ExpectLeftShort(label, buffer);
        } else {
            ExpectResult(label, result, protocol_.fillResult == FillResult::Zero ? 0 : answer_);
            ExpectValue(label, buffer);
        }
    }

private:
    std::string Label(int capacity) const
    {
        std::string label = "capacity " + std::to_string(capacity);
        if (capacity == needed_ - 1) {
            label += " (needed - 1)";
        } else if (capacity == needed_) {
            label += " (needed)";
        } else if (capacity == needed_ + 1) {
            label += " (needed + 1)";
        }
        return label;
    }

    void ExpectResult(const std::string& label, int result, int expected)
    {
        if (result != expected) {
            Fault(label,
                  "returned " + std::to_string(result) + ", expected " + std::to_string(expected));
        }
    }

    void ExpectLeftShort(const std::string& label, const GuardedBuffer& buffer)
    {
        size_t untouchedFrom = 0;
        const size_t emptyFrom =
            protocol_.shortCapacity == ShortCapacity::StoresEmptyStringFromTwo ? 2 : 1;
        // The buffer of a protocol that always stores the empty string has
        // room for it at every capacity (see Run).
        if (protocol_.shortCapacity != ShortCapacity::WritesNothing &&
            buffer.capacity() >= emptyFrom) {
            untouchedFrom = 1;
            if (buffer.data()[0] != L'\0') {
                Fault(label,
                      "holds " + Shown(buffer.data()[0]) + " at [0], expected the empty string");
            }
        }
        ExpectUntouched(label, buffer, untouchedFrom);
    }

    void ExpectValue(const std::string& label, const GuardedBuffer& buffer)
    {
        size_t length = 0;
        // The bound keeps a missing terminator from leading the scan past the buffer. A buffer
        // that was never written ends up here as well, since the sentinel is not null.
        while (length < buffer.capacity() && buffer.data()[length] != L'\0') {
            ++length;
        }
        if (length == buffer.capacity()) {
            Fault(label, "holds no terminator");
        } else if (std::wstring(buffer.data(), length) != value_) {
            Fault(label, "holds " + Quoted(std::wstring(buffer.data(), length)) + ", expected " +
                             Quoted(value_));
        }
        // Counted from the needed capacity rather than from the terminator, because an operation
        // may use the room between as scratch: with "abc" and needed 6, [4] and [5] may hold
        // anything. At capacity 6 nothing is left to check; at 7, [6] is.
        ExpectUntouched(label, buffer, static_cast<size_t>(needed_));
    }

    void ExpectUntouched(const std::string& label, const GuardedBuffer& buffer, size_t from)
    {
        for (size_t at = from; at < buffer.capacity(); ++at) {
            if (buffer.data()[at] != kSentinel) {
                Fault(label, "wrote " + Shown(buffer.data()[at]) + " at [" + std::to_string(at) +
                                 "], which must stay untouched");
                // One overrun gives one line, not one for every character it hit.
                return;
            }
        }
    }

    void Fault(const std::string& label, const std::string& what)
    {
        faults_.push_back(label + ": " + what);
    }

    const SizeQuery& operation_;
    const std::wstring& value_;
    const int needed_;
    const int answer_;
    const SizeQueryProtocol& protocol_;
    std::vector<std::string>& faults_;
};

}  // namespace

std::vector<std::string> SizeQueryFaults(const SizeQuery& operation, const std::wstring& value,
                                         const SizeQueryProtocol& protocol)
{
    return SizeQueryFaults(operation, value, static_cast<int>(value.size()) + 1, protocol);
}

std::vector<std::string> SizeQueryFaults(const SizeQuery& operation, const std::wstring& value,
                                         int needed, const SizeQueryProtocol& protocol)
{
    std::vector<std::string> faults;
    if (needed < static_cast<int>(value.size()) + 1) {
        faults.push_back("the check was asked for capacity " + std::to_string(needed) +
                         ", too small for " + Quoted(value) + " and its terminator");
        return faults;
    }
    BoundaryRun run(operation, value, needed, protocol, faults);
    run.Query();
    const int smallest = protocol.shape == GuardedBuffer::Shape::Plain ? 0 : 1;
    // Where a protocol starts to store the empty string is a boundary too.
    const int firstEmpty =
        protocol.shortCapacity == ShortCapacity::StoresEmptyStringFromTwo ? 2 : 1;
    for (int capacity = smallest; capacity < needed; ++capacity) {
        if (capacity <= firstEmpty || capacity == needed - 1) {
            run.Run(capacity);
        }
    }
    run.Run(needed);
    run.Run(needed + 1);
    return faults;
}

SizeQuery ThroughBufferReference(std::function<int(wchar_t** value)> reader)
{
    return [reader = std::move(reader)](wchar_t* buffer, int) {
        // The reader gets the address of the lambda's own copy of the pointer. If it stores
        // another pointer there, the check does not follow it and still examines the guarded
        // buffer.
        return reader(buffer == nullptr ? nullptr : &buffer);
    };
}

SizeQuery ThroughSizedReference(std::function<int(wchar_t** value, int capacity)> reader)
{
    return [reader = std::move(reader)](wchar_t* buffer, int capacity) {
        // As above, the address is that of a local copy, so only writes through the pointer reach
        // the buffer being checked.
        return reader(buffer == nullptr ? nullptr : &buffer, capacity);
    };
}
