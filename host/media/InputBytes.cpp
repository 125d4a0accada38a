/*
 * Answers libsndfile's length, seek, read and tell callbacks by adding base to a relative position
 * and fetching from the absolute offset. Read goes through ReadAt, which lays renamed ids over
 * what ReadRaw fetched from memory, with pread or by reading a stream onwards. For a stream,
 * consumed mirrors the descriptor's own position and kept holds the start of what was read, so
 * code that calls read must update both.
 */
#include "InputBytes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

InputBytes::InputBytes(int descriptor, int64_t size) : fd(descriptor), length(size) {}

SF_VIRTUAL_IO* InputBytes::Io() {
    // One table serves every object, since the callbacks find theirs through the user pointer; the
    // write callback is null because input is only read.
    static SF_VIRTUAL_IO io = {GetLength, Seek, Read, nullptr, Tell};
    return &io;
}

void InputBytes::SetBase(int64_t offset) {
    base = offset;
    position = 0;
}

bool InputBytes::StreamTo(int64_t offset) {
    char scratch[1 << 14];
    while (consumed < offset) {
        auto want = static_cast<size_t>(std::min<int64_t>(sizeof scratch, offset - consumed));
        ssize_t got = read(fd, scratch, want);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        // Only the part that still fits is kept: with 1048000 bytes consumed, a read of 16384 adds
        // 576 to kept and drops the rest.
        if (consumed < kKept)
            kept.insert(kept.end(), scratch, scratch + std::min<int64_t>(got, kKept - consumed));
        consumed += got;
    }
    return true;
}

void InputBytes::Rename(int64_t offset, const char (&id)[5]) {
    Renamed entry{offset, {}};
    std::memcpy(entry.id, id, 4);
    renamed.push_back(entry);
}

int64_t InputBytes::ReadAt(int64_t offset, void* data, int64_t count) {
    int64_t got = ReadRaw(offset, data, count);
    for (const Renamed& entry : renamed) {
        // A read may cover only part of an id: for one renamed at 36, a read of 4 bytes at 38 gets
        // its last two letters in data[0] and data[1].
        int64_t from = std::max(entry.offset, offset),
                to = std::min(entry.offset + 4, offset + got);
        for (int64_t at = from; at < to; at++)
            static_cast<char*>(data)[at - offset] = entry.id[at - entry.offset];
    }
    return got;
}

bool InputBytes::KeepWholeIfShort(int64_t limit) {
    if (!Stream() || consumed > 0 || limit > kKept)
        return false;
    // Asking for one byte more tells a stream of exactly limit bytes from a longer one: with limit
    // 100, a 100-byte stream ends with consumed at 100.
    if (StreamTo(limit + 1))
        return false;
    // A length of 0 or more makes Stream() false, so the callbacks now treat this as a file;
    // inMemory keeps ReadRaw from calling pread on a descriptor that cannot seek.
    length = consumed;
    inMemory = true;
    return true;
}

int64_t InputBytes::ReadRaw(int64_t offset, void* data, int64_t count) {
    auto* out = static_cast<char*>(data);
    if (inMemory) {
        int64_t got = std::max<int64_t>(0, std::min(count, length - offset));
        if (got > 0)
            std::memcpy(out, kept.data() + offset, static_cast<size_t>(got));
        return got;
    }
    if (!Stream()) {
        int64_t done = 0;
        while (done < count) {
            // pread leaves the descriptor's position alone and may return less than asked, hence
            // the loop.
            ssize_t got = pread(fd, out + done, static_cast<size_t>(count - done), offset + done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += got;
        }
        return done;
    }
    if (holdToKept)
        count = std::max<int64_t>(0, std::min(count, kKept - offset));
    int64_t done = 0;
    // From the kept bytes.
    if (offset < consumed) {
        int64_t end = std::min(offset + count, consumed);
        // The whole overlap with the consumed bytes must still be in kept; otherwise nothing is
        // delivered, not even the part that is.
        if (end > static_cast<int64_t>(kept.size())) {
            lostSeek = true;
            return 0;
        }
        std::memcpy(out, kept.data() + offset, static_cast<size_t>(end - offset));
        done = end - offset;
    }
    // With 100 bytes consumed, a read of 100 at 60 takes 40 from kept and 60 from the descriptor.
    // An offset past consumed first has the gap read and dropped here.
    if (done < count && !StreamTo(offset + done))
        return done;
    // From the descriptor, onwards.
    while (done < count) {
        ssize_t got = read(fd, out + done, static_cast<size_t>(count - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (consumed < kKept)
            kept.insert(kept.end(), out + done,
                        out + done + std::min<int64_t>(got, kKept - consumed));
        consumed += got;
        done += got;
    }
    return done;
}

sf_count_t InputBytes::GetLength(void* user) {
    auto* self = static_cast<InputBytes*>(user);
    // libsndfile takes a stream's length as "as long as it goes".
    return self->Stream() ? SF_COUNT_MAX : self->length - self->base;
}

sf_count_t InputBytes::Seek(sf_count_t offset, int whence, void* user) {
    auto* self = static_cast<InputBytes*>(user);
    // A decoder may ask for any offset: one past the int64_t range is refused, not wrapped.
    int64_t target = -1;
    // For a stream, SEEK_END leaves target at -1 and is refused, as its end is unknown.
    if (whence == SEEK_SET)
        target = offset;
    else if (whence == SEEK_CUR) {
        if (__builtin_add_overflow(self->position, offset, &target))
            return -1;
    } else if (!self->Stream() &&
               __builtin_add_overflow(self->length - self->base, offset, &target))
        return -1;
    if (target < 0)
        return -1;
    if (self->Stream()) {
        int64_t absolute = self->base + target;
        if (absolute < self->consumed && absolute > static_cast<int64_t>(self->kept.size())) {
            self->lostSeek = true;
            return -1;
        }
    }
    // Only the position moves; a stream's bytes in between are consumed by the next read.
    self->position = target;
    return target;
}

sf_count_t InputBytes::Read(void* data, sf_count_t count, void* user) {
    auto* self = static_cast<InputBytes*>(user);
    if (!self->Stream())
        count = std::max<int64_t>(
            0, std::min<int64_t>(count, self->length - self->base - self->position));
    // stop is absolute while position is relative to base, so base is taken off too; a position
    // past stop reads 0 bytes.
    if (self->stop >= 0)
        count = std::max<int64_t>(
            0, std::min<int64_t>(count, self->stop - self->base - self->position));
    int64_t got = self->ReadAt(self->base + self->position, data, count);
    self->position += got;
    return got;
}

sf_count_t InputBytes::Tell(void* user) {
    return static_cast<InputBytes*>(user)->position;
}
