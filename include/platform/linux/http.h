#pragma once
// A small synchronous HTTP/1.0 client: one GET, or one POST of an already
// URL-encoded form, per call, over "http://" only. Progress goes to the
// "HTTP Request Trace" debug stream; a failure is also told by the last error
// (see http_request). Nothing is shown to the user and the program never stops.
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
// before connecting. The reply is read at most 1023 bytes at a time and each
// piece is cut at its first zero byte; gathering it costs time linear in its
// length.
//
// Every failure leaves the one last error 0x1007 ("Error: Unable to read from
// file %s.") with the URL as its argument (empty for a null URL; a URL past
// 1023 bytes cut there), and writes that line to the "MARN Platform" debug
// stream when it is on: a refused URL, no connection, a send that failed or
// timed out, a reply whose header block never ended or that fell short of its
// Content-Length (by the time limit, a close or a broken connection), a reply
// without a Content-Length above 0 ended by a broken connection or the time
// limit rather than an orderly close, and a body too large to hold (past
// 2^31 - 2 bytes, or out of memory). The cause shows only in the trace. A whole
// reply leaves the last error 0.
MARN_STRING& http_request(const char* url, const char* form_body, INT_S16 time_limit, const char* user,
                          const char* password);
