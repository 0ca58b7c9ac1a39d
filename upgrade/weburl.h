#ifndef WEBURL_H
#define WEBURL_H

class QUrl;

// Addresses that come from the update service are only ever fetched or
// handed to the desktop when they are plain web addresses: anything else
// (file:, custom schemes with registered handlers) could make a local
// program act on a remote party's behalf.
bool isWebUrl(const QUrl &url);

#endif
