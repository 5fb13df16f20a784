"""libOrvoSecuritiesAPI for Python.

    import orvo

    class Spi(orvo.TraderSpi):
        def on_rsp_login(self, record, error, request_id, is_last):
            print(record, error)

    api = orvo.TraderApi()
    api.register_spi(Spi())
    api.req_login_ex(orvo.ConfigParam(QueryURL="tcp://127.0.0.1:41202", ...), 1)
    api.req_insert_order(SecuritiesID="600000", Direction="0", LimitPrice=10.5, Volume=100, request_id=2)
    ...
    api.release()

Callbacks are copied by the library's threads into a queue and delivered, in
order, on one thread of this module ("orvo-callbacks"). Records arrive as
dicts keyed by the field names of the public header; their text is decoded from GB18030 unless
TraderApi(encoding=..., text_as_bytes=True) says otherwise. A wrong value for
a field raises ValueError or TypeError naming the record and the field.

The callback queue is bounded (TraderApi(callback_queue_capacity=4096), a
power of two, each entry sized for the largest record). Callbacks slower than
the counter's reports make it deeper; when it passes its high-water mark
(callback_queue_high_water, three quarters of the bound by default) the
application hears it once per passage, through on_api_msg with the code
CALLBACK_QUEUE_HIGH_WATER and a warning of the logger "orvo". At the bound the
library's calling thread waits for room: nothing is lost, the counter's
reports wait in the kernel and at the counter, and the library's other work
on that thread (heartbeats of that channel, for instance) waits too.
callback_queue_stats() counts those waits and how long they took.
"""

import atexit
import threading
import weakref

from . import _orvo
from ._orvo import CALLBACK_NAMES, CALLBACK_QUEUE_HIGH_WATER, OPERATION_NAMES, ConfigParam

__all__ = ["TraderApi", "TraderSpi", "ConfigParam", "CALLBACK_NAMES", "CALLBACK_QUEUE_HIGH_WATER", "OPERATION_NAMES",
           "__version__"]

__version__ = _orvo.TraderApi.get_version()


class TraderSpi:
    """Base of the application's callback object: override the on_... methods you need.

    Record callbacks are called as method(record, error, request_id, is_last),
    record and error being dicts (or None when the library passed none);
    connection callbacks take no argument, disconnections the reason, and
    on_api_msg(code, text).
    """


def _ignore(*_args):
    return None


for _name in CALLBACK_NAMES:
    setattr(TraderSpi, _name, _ignore)
del _name


def _deliver_loop(api_ref):
    while True:
        api = api_ref()
        if api is None or not api.deliver(100):
            return
        del api


# Every TraderApi not yet collected, so that those the program did not
# release are released before the interpreter finalises: the library's
# threads must be stopped while the process is still whole.
_live = weakref.WeakSet()


@atexit.register
def _release_all():
    for api in list(_live):
        api.release()


class TraderApi(_orvo.TraderApi):
    """One API object of the library, with its own callback delivery thread.

    callback_queue_capacity bounds the callbacks waiting for delivery (rounded
    up to a power of two); past callback_queue_high_water of them (0: three
    quarters of the bound) on_api_msg(CALLBACK_QUEUE_HIGH_WATER, text) and the
    logger "orvo" warn, once per passage; at the bound the library's thread
    waits for room, so nothing is lost.

    Text fields of records are str decoded with `encoding` (GB18030, the
    encoding of this market's counters, by default; bytes it cannot decode
    are replaced), or the bytes themselves with text_as_bytes=True. A str
    given for a text field is encoded with `encoding`; bytes are sent as they
    are. One-byte codes (Direction...) are one-character str whose code point
    is the byte: any byte, 0x80 and above included, reads back as written.
    """

    def __init__(self, callback_queue_capacity=4096, callback_queue_high_water=0, encoding="gb18030",
                 text_as_bytes=False):
        super().__init__(callback_queue_capacity, callback_queue_high_water, encoding, text_as_bytes)
        _live.add(self)
        self._delivery = threading.Thread(target=_deliver_loop, args=(weakref.ref(self),), name="orvo-callbacks",
                                          daemon=True)
        self._delivery.start()

    def release(self):
        """Stops the library, discards the callbacks not yet delivered and returns their number.

        No callback starts after release() returns (unless release() was called
        from a callback, which then finishes first)."""
        discarded = super().release()
        if threading.current_thread() is not self._delivery:
            self._delivery.join()
        return discarded

    def __enter__(self):
        return self

    def __exit__(self, *_exc):
        self.release()
