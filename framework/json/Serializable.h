#pragma once

#include "platform/PicoJson.h"

#include <cstddef>
#include <functional>
#include <istream>
#include <string>
#include <vector>

namespace Tamber {

/**
 * How deep objects and arrays may nest in any JSON text the system reads: far above
 * what it writes, far below what would exhaust a host thread's stack.
 */
constexpr std::size_t maxJsonDepth = 100;

/**
 * How much memory the tree parsed from any JSON text the system reads may take: every
 * value, string, array and object as the heap holds it, counted while it is parsed.
 * The largest saved states take some tens of megabytes as a tree; a state is copied
 * and taken apart after it is parsed, so a load takes up to about three times its
 * tree, whatever small (compressed) text it came from.
 */
constexpr std::size_t maxJsonTreeBytes = 64u * 1024u * 1024u;

/** The error of a text whose tree would take more than maxTreeBytes. */
std::string jsonTooLargeError(std::size_t maxTreeBytes = maxJsonTreeBytes);

/** How the error of a text nested deeper than maxJsonDepth begins ("... at line L, column C" follows). */
const std::string& jsonTooDeepError();

/** How the error of a document with more than white space after its value begins (" at character N" follows). */
const std::string& jsonTextAfterValueError();

/** How the error of any text the system reads nested deeper than levels begins: "too deeply nested (more than N
 * levels)". */
std::string tooDeeplyNestedError(std::size_t levels);

/** Where offset stands in text, as the errors of the readers name it: "line L, column C" (columns in characters). */
std::string placeInText(const std::string& text, std::size_t offset);

/**
 * Parses text; the error message, empty on success. Never throws: numbers beyond a
 * double, nesting deeper than maxJsonDepth and a tree of more than maxTreeBytes are
 * errors, the last found while parsing, before the tree grows past it. Every JSON
 * text the system reads goes through this parse or the stream form below. A syntax
 * error names its line and column and quotes a few characters from there, never more.
 */
std::string parseJson(picojson::value& out, const std::string& text, std::size_t maxTreeBytes = maxJsonTreeBytes);

/**
 * Parses text with the limits of parseJson, but after an error out keeps what was read
 * before it (an array that breaks off holds its complete elements); the error message.
 */
std::string parseJsonKeepingPartial(picojson::value& out, const std::string& text,
                                    std::size_t maxTreeBytes = maxJsonTreeBytes);

/**
 * Parses text as one whole JSON document, with the limits of parseJson: text after the
 * value other than white space is an error too; the error message, empty on success.
 */
std::string parseJsonDocument(picojson::value& out, const std::string& text,
                              std::size_t maxTreeBytes = maxJsonTreeBytes);

/** Parses a stream; false on error, with the message in picojson's last-error text. Never throws. */
bool parseJson(picojson::value& out, std::istream& in);

// Base of everything that saves and restores its state as JSON: the instrument,
// modules, settings, links, scales, configuration. State travels as a JSON value,
// as text in the system's JSON form, as a zlib-compressed text, or as a file.
class Serializable
{
public:
    virtual ~Serializable() = default;

    /**
     * Writes the state to a file: the compressed text, or the plain text.
     * Answers false when the file cannot be written.
     */
    virtual bool saveToFile(const std::string& path, bool compressed);

    /** Reads a JSON file (one document, as parseJsonDocument reads it) and applies it; false when it cannot be read,
     * parsed or applied. */
    virtual bool loadFromFile(const std::string& path);

    /** The state as text, compressed into a zlib stream when asked. */
    virtual std::string getStateString(bool compress);

    /** Applies a state text (plain or compressed). */
    virtual bool setState(const std::string& text);

    /**
     * Applies a state text; the callback sees (and may rewrite) the parsed value
     * before it is applied. A text longer than two bytes that begins with "x" is a
     * zlib stream and is inflated first.
     */
    virtual bool setStateWithCallback(const std::string& text, const std::function<void(picojson::value&)>& callback);

    /** Fills out with the object's state. */
    virtual void getState(picojson::value& out) = 0;

    /** Applies a state value; the UI thread calls it. */
    virtual bool setState(picojson::value& in) = 0;

    /** The reaction to a text that does not parse; nothing by default. */
    virtual void onParseError(const std::string& message);

    /**
     * Reads a state text as setState does: a zlib stream (a text longer than two bytes
     * that begins with "x", nested at most maxNestedCompression deep) is inflated, then
     * the JSON is parsed into out as one document (parseJsonDocument: nothing but white
     * space after the value). False when the text is empty, does not inflate or does not
     * parse; error then holds the parser's message, or Zlib::bytesAfterStreamError for a
     * stream with bytes after its end, empty when it never got to parse.
     */
    static bool parseStateText(const std::string& text, picojson::value& out, std::string& error);

    /** The writer's text of a value, replaced by its zlib stream when asked (plain text if that fails). */
    static std::string toJsonText(const picojson::value& value, bool compress);

    /**
     * Walks the value depth first and hands every string member whose key is one of
     * keys to fn, which may change it in place. Used to rewrite names and paths in
     * presets before they are applied.
     */
    static void updateValueForKeys(picojson::value& root, const std::vector<std::string>& keys,
                                   const std::function<void(std::string&)>& fn);

    /** How many times a compressed text may hold another compressed text. */
    static constexpr int maxNestedCompression = 8;
};

} // namespace Tamber
