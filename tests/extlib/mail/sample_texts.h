#pragma once
// Fixed-seed sample contents for packing and mailing: prose, exception logs and binary tables of any
// size. Shared by the extension library's tests and benchmarks, so that both measure the same input.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>

namespace extlib_test {

// Prose of a fixed-seed mix of common words, numbers and punctuation, in lines of about 70 characters.
inline std::string textBytes(size_t size, unsigned seed)
{
    static const char* const words[] = {
        "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with", "be", "by", "on",
        "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have", "an", "had", "they",
        "you", "were", "their", "one", "all", "we", "can", "her", "has", "there", "been", "if", "more", "when",
        "will", "would", "who", "so", "no", "server", "table", "query", "index", "column", "database",
        "connection", "transaction", "replication", "privileges", "administrator", "statement", "backup"};
    std::mt19937 gen(seed);
    std::string s;
    s.reserve(size + 32);
    size_t line = 0;
    while (s.size() < size) {
        // Lower word numbers come more often, as in real text.
        unsigned r = gen() % std::size(words);
        std::string w = words[gen() % (r + 1)];
        if (gen() % 23 == 0)
            w = std::to_string(gen() % 100000);
        s += w;
        line += w.size() + 1;
        unsigned p = gen() % 40;
        s += p == 0 ? ". " : p == 1 ? ", " : " ";
        if (line > 70) {
            s += "\r\n";
            line = 0;
        }
    }
    s.resize(size);
    return s;
}

// An exception log as the reporting writes it: banner, exception, call stack, registers and stack dump per
// entry, with addresses and values that vary from entry to entry.
inline std::string exceptionLog(int entries, unsigned seed)
{
    static const char* const frames[] = {"TMainfrm::ActionPingServerExecute (main_window_server.cpp, line ",
                                         "TSqlBuffer::GetRecord (record_buffer.cpp, line ",
                                         "TZMySqlQuery::InternalOpen (mysql_query.cpp, line ",
                                         "TApplication::HandleMessage (application.cpp, line "};
    std::mt19937_64 gen(seed);
    auto hex = [&](uint64_t v, int digits) {
        std::string h;
        for (int i = digits - 1; i >= 0; --i)
            h += "0123456789ABCDEF"[v >> (4 * i) & 15];
        return h;
    };
    std::string s;
    for (int e = 0; e < entries; ++e) {
        s += "---------------------------10:" + std::to_string(10 + e % 50) + ":" + std::to_string(10 + e % 47) +
             " 12/02/2026---------------------------\r\n";
        s += "Exception 'EAccessViolation' in module Quorvex at " + hex(gen() & 0xFFFFFF, 8) + "\r\n";
        s += "Access violation at address " + hex(gen() & 0xFFFFFFFF, 8) + ". Read of address 00000000\r\n\r\n";
        s += "Source file: main_window.cpp, Line " + std::to_string(gen() % 3000) + "\r\n\r\nCall stack:\r\n";
        for (int f = 0; f < 6; ++f)
            s += ":" + hex(0x7F0000000000ull | (gen() & 0xFFFFFFFFFull), 16) + " [Quorvex] " + frames[gen() % 4] +
                 std::to_string(gen() % 2000) + ")\r\n";
        s += "\r\nRegisters:\r\n";
        for (const char* r : {"RAX", "RBX", "RCX", "RDX"})
            s += std::string(r) + " = " + hex(gen(), 16) + "  CS = 0033  RIP = " + hex(gen(), 16) + "\r\n";
        s += "\r\nStack:\r\n";
        for (int l = 0; l < 4; ++l) {
            s += hex(0x7FFC00000000ull | (gen() & 0xFFFFFFFF), 16) + ":";
            for (int b = 0; b < 4; ++b)
                s += " " + hex(gen() & (b % 2 ? 0xFFFFFFFFull : 0xFFull), 8);
            s += "\r\n";
        }
        s += "\r\n";
    }
    return s;
}

// A binary table of 32-byte records: a running number, a small number, a name from a short list and a
// flag. Its repeats lie at multiples of the record size, unlike a text's.
inline std::string tableRecords(size_t size, unsigned seed)
{
    static const char* const names[] = {"root", "admin", "backup", "report", "replica"};
    std::mt19937 gen(seed);
    std::string s;
    s.reserve(size + 32);
    for (uint32_t id = 0; s.size() < size; ++id) {
        std::string record(32, '\0');
        const uint32_t fields[] = {id, static_cast<uint32_t>(gen() % 1000)};
        for (int f = 0; f < 2; ++f)
            for (int b = 0; b < 4; ++b)
                record[4 * f + b] = static_cast<char>(fields[f] >> (8 * b));
        const std::string name = names[gen() % std::size(names)];
        std::copy(name.begin(), name.end(), record.begin() + 8);
        record[31] = static_cast<char>(gen() % 3);
        s += record;
    }
    s.resize(size);
    return s;
}

} // namespace extlib_test
