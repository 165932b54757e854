#pragma once
// A small synchronous HTTP/1.0 client: one GET, or one POST of an already
// URL-encoded form, per call, over "http://" only. Progress goes to the
// "HTTP Request Trace" debug stream; nothing is reported otherwise.
#include "core/types.h"

class MARN_STRING;

// The reply body of the last request (or what arrived of it). Process-wide,
// emptied by the next request; copy it to keep it.
MARN_STRING& http_reply();

// Performs the request and returns http_reply(). A non-null form body makes
// it a POST. Basic authorization is sent only when both user and password are
// given, and never shown in the trace. The time limit (milliseconds) bounds
// the whole request: name lookup, connection, sending and the reply. A URL
// that is null, does not begin "http://" or contains a CR or LF is refused
// before connecting. A request that fails (refused, no connection, a reply
// cut short of its Content-Length, by the time limit or by a broken
// connection) leaves last error 0x1007 with the URL; a whole reply leaves 0.
MARN_STRING& http_request(const char* url, const char* form_body, INT_S16 time_limit, const char* user,
                          const char* password);
