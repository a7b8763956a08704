#pragma once

#include <string>
#include <utility>

#include "media/Exception.h"

namespace kv {

// Raised by option handlers and pipeline steps with a fixed English message.
class FFmpegException : public Exception {
public:
    using Exception::Exception;
};

// Raised when an output's file or container refuses what is written to it (it cannot be opened, its
// header is refused, the file system runs out of room). Cause is the system's reason when one is known
// ("No space left on device"), apart from the message, which keeps its fixed text.
class OutputWriteException : public FFmpegException {
public:
    explicit OutputWriteException(const std::string& Message, std::string Cause = {})
        : FFmpegException(Message), m_cause(std::move(Cause))
    {}
    const std::string& Cause() const { return m_cause; }

private:
    std::string m_cause;
};

// Raised when a finished output cannot take its name because a file appeared there meanwhile and was
// not to be replaced.
class OutputExistsException : public FFmpegException {
public:
    using FFmpegException::FFmpegException;
};

}  // namespace kv
