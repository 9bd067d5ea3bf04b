#pragma once

#include "data/Field.h"

#include <cstddef>
#include <iterator>
#include <string_view>

// The forty fields of the table "Varer" in their stored order, each as X(class of its field
// object, field name, String size): the one list that the main window's field objects, the tests
// and the benchmarks are made from. A size of 0 keeps the class's default (20 for a String); the
// schemas under db/ declare the same fields, and a test holds them to this list.
#define VAREKONV_VARER_FIELDS(X)                                                                   \
    X(TStringField, Varenr, 0)                                                                     \
    X(TStringField, Tekst, 40)                                                                     \
    X(TStringField, Interntekst, 40)                                                               \
    X(TStringField, Spesifikasjon, 0)                                                              \
    X(TStringField, LeverVarenr, 0)                                                                \
    X(TIntegerField, Levernr, 0)                                                                   \
    X(TStringField, LeverNavn, 30)                                                                 \
    X(TFloatField, Innpris, 0)                                                                     \
    X(TFloatField, Rabatt, 0)                                                                      \
    X(TFloatField, Fraktpris, 0)                                                                   \
    X(TFloatField, Direktekost, 0)                                                                 \
    X(TFloatField, Kostpris, 0)                                                                    \
    X(TFloatField, Paaslag, 0)                                                                     \
    X(TBooleanField, PaaslagProsent, 0)                                                            \
    X(TFloatField, Utpris, 0)                                                                      \
    X(TFloatField, MvaSum, 0)                                                                      \
    X(TFloatField, InklMva, 0)                                                                     \
    X(TStringField, Enhet, 3)                                                                      \
    X(TFloatField, Minimum, 0)                                                                     \
    X(TFloatField, Iordre, 0)                                                                      \
    X(TStringField, Posisjon, 8)                                                                   \
    X(TStringField, Gruppe, 8)                                                                     \
    X(TDateTimeField, SistInn, 0)                                                                  \
    X(TDateTimeField, SistUt, 0)                                                                   \
    X(TDateTimeField, SistBestillt, 0)                                                             \
    X(TFloatField, LeverInnpris, 0)                                                                \
    X(TFloatField, LeverKostpris, 0)                                                               \
    X(TFloatField, LeverUtpris, 0)                                                                 \
    X(TFloatField, LeverPaalager, 0)                                                               \
    X(TStringField, LeverEnhet, 3)                                                                 \
    X(TFloatField, Variabel, 0)                                                                    \
    X(TMemoField, Notat, 0)                                                                        \
    X(TBooleanField, Arbeid, 0)                                                                    \
    X(TBooleanField, Egenproduksjon, 0)                                                            \
    X(TSmallintField, Avdeling, 0)                                                                 \
    X(TBooleanField, ToEnheter, 0)                                                                 \
    X(TBooleanField, IBestilling, 0)                                                               \
    X(TFloatField, Bestillt, 0)                                                                    \
    X(TIntegerField, Flagg, 0)                                                                     \
    X(TFloatField, PaaLager, 0)

// The stored descriptions of the field objects of the table component Vtable: each named Vtable
// followed by its field name, the Memo field's object marked as a memo.
#define VAREKONV_VARER_DESCRIPTION(Class, Name, Size)                                              \
    {"Vtable" #Name, #Class, #Name, Size, std::string_view(#Class) == "TMemoField"},
inline constexpr TFieldDescription VarerFields[] = {
    VAREKONV_VARER_FIELDS(VAREKONV_VARER_DESCRIPTION)};
#undef VAREKONV_VARER_DESCRIPTION

inline constexpr std::size_t VarerFieldCount = std::size(VarerFields);
