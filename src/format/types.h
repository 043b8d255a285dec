/* types.h: the words for the type and calling-convention numbers that an
** external declaration records and an image's external table holds. */
#ifndef ORVEL_FORMAT_TYPES_H
#define ORVEL_FORMAT_TYPES_H

inline const char *const typeName[] = {"void",   "bool",  "long",   "byte",
                                       "string", "float", "double", "membuffer"};
inline const char *const callTypeName[] = {"stdcall", "cdecl", "thiscall"};

#endif
