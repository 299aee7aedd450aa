#pragma once
// Committing the pages of a large buffer ahead of writing it. The first write to a fresh page costs a page
// fault, and on a virtual machine a fault costs more than copying the page; one call that commits a few
// megabytes, in huge pages where the system allows them, costs far less than a fault per page.
#include <cstddef>
#include <string>

// Commits bytes [From, To) of a buffer of Capacity bytes for writing, To rounded up to a huge-page boundary
// within the buffer. A hint: failure is harmless, and the contents are unchanged.
void CommitRoom(char* Buffer, std::size_t Capacity, std::size_t From, std::size_t To);

// Commits the room of Text from its end up to UpTo bytes (at most its capacity) when that is at least
// a megabyte; smaller room is not worth a call.
void CommitStringRoom(std::string& Text, std::size_t UpTo);
