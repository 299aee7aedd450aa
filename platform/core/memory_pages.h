#pragma once
// Committing the pages of a large buffer ahead of writing it. The first write to a fresh page costs a page
// fault, and on a virtual machine a fault costs more than copying the page; one call that commits a few
// megabytes, in huge pages where the system allows them, costs far less than a fault per page.
#include <cstddef>
#include <string>

// Commits bytes [From, To) of a buffer of Capacity bytes for writing, To rounded up to a huge-page boundary
// within the buffer. A hint: failure is harmless, and the contents are unchanged. The huge-page advice gives
// the buffer's pages a mapping of their own, and realloc cannot remap a block whose pages lie in more than
// one mapping: it copies them. A block that realloc grows takes CommitPages.
void CommitRoom(char* Buffer, std::size_t Capacity, std::size_t From, std::size_t To);

// Commits the whole base pages of bytes [From, To) of a buffer of Capacity bytes for writing, with no advice
// that would change the buffer's mapping. A hint: failure is harmless, and the contents are unchanged.
void CommitPages(char* Buffer, std::size_t Capacity, std::size_t From, std::size_t To);

// Commits the room of Text from its end up to UpTo bytes (at most its capacity) when that is at least
// a megabyte; smaller room is not worth a call.
void CommitStringRoom(std::string& Text, std::size_t UpTo);

// Blocks of pages in a mapping of their own, for a large array that grows: the mapping takes huge pages where
// the system allows them, starts on a huge-page boundary and is a whole number of huge pages long, and growth
// remaps its pages instead of copying them. A block freed may be handed out again, so its pages hold whatever
// was written there last: a new owner writes before it reads.
// The bytes a block asked for Bytes maps.
std::size_t MappedBlockSize(std::size_t Bytes);
// A block of at least Bytes, whose whole size goes to Size: MappedBlockSize(Bytes), or more when a block freed
// before is handed out again whole. nullptr when the system refuses.
char* MapBlock(std::size_t Bytes, std::size_t& Size);
// The block of OldBytes resized to NewBytes (both as asked for, or its whole size), in place where it can
// grow there, else moved with its pages; contents are kept up to the smaller size. nullptr when the system
// refuses: the block is then unchanged.
char* RemapBlock(char* Block, std::size_t OldBytes, std::size_t NewBytes);
// Frees a block of Bytes (as asked for, or its whole size); one freed block of moderate size is kept for the
// next MapBlock.
void UnmapBlock(char* Block, std::size_t Bytes);
// The bytes of all blocks handed out at present (malloc's statistics do not see them); a kept block is free,
// as malloc counts none of the freed memory it keeps.
std::size_t MappedBlockBytes();
