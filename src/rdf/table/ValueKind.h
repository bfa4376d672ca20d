#pragma once
// The SQL type a literal's value needs, from its datatype and lexical form, for the tables made
// from a graph. A value is given a typed kind only when its lexical form is valid for its XSD
// datatype and PostgreSQL reads that text as the same value without rounding; anything else is
// text, so no value is cut or changed by its column type.
//   xsd:integer and the types derived from it: integer, bigint or numeric by magnitude;
//   xsd:decimal: numeric; xsd:double, xsd:float: double precision; xsd:boolean: boolean;
//   xsd:date without a zone: date; xsd:time without a zone: time; xsd:dateTime: timestamp, or
//   timestamp with time zone when it carries one (at most six digits of fractions, years 0001-9999).
// The server keeps the value, not the spelling: "007" reads back as 7, "1"^^xsd:boolean as true,
// a dateTime with an offset as the instant it names (timestamp with time zone keeps no offset).
// Kinds join as a created table's columns widen: integer < bigint < numeric (integers and
// decimals share numeric), any other mix is text.
#include <cstdint>
#include <string_view>

namespace quandrel {

enum class TValueKind : std::uint8_t {
    None, // no value yet
    Integer,
    Bigint,
    Numeric,
    Double,
    Boolean,
    Date,
    Time,
    Timestamp,
    TimestampTz,
    Text
};

// What a datatype IRI is to the column typing; computed once per datatype.
enum class TXsdFamily : std::uint8_t { Other, Integer, Decimal, Double, Boolean, Date, Time, DateTime };
TXsdFamily XsdFamilyOf(std::string_view datatypeIri);

// The kind of one literal of that family (Text when the lexical form does not qualify).
TValueKind LiteralKind(TXsdFamily family, std::string_view lexical);
// The kind of a column holding values of both kinds.
TValueKind JoinKinds(TValueKind a, TValueKind b);
// Whether a column of kind `column` holds a value of kind `value` as it is.
bool KindHolds(TValueKind column, TValueKind value);
// integer, bigint, numeric, double precision, boolean, date, time, timestamp,
// timestamp with time zone, text (None gives text).
const char* KindSqlType(TValueKind kind);

} // namespace quandrel
