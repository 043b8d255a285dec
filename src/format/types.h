/* types.h: the words for the type and calling-convention numbers that an
** external declaration records and an image's external table holds. */
#ifndef ORVEL_FORMAT_TYPES_H
#define ORVEL_FORMAT_TYPES_H

/* constexpr: each user has its own copy, so no name leaves the library. */
constexpr const char *typeName[] = {"void",   "bool",  "long",   "byte",
                                    "string", "float", "double", "membuffer"};
constexpr const char *callTypeName[] = {"stdcall", "cdecl", "thiscall"};

#endif
