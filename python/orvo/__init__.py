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
order, on one thread of this module ("orvo-callbacks"): a slow callback delays
the next callback, never the library. Records arrive as dicts keyed by the
field names of the public header.
"""

import atexit
import threading
import weakref

from . import _orvo
from ._orvo import CALLBACK_NAMES, OPERATION_NAMES, ConfigParam

__all__ = ["TraderApi", "TraderSpi", "ConfigParam", "CALLBACK_NAMES", "OPERATION_NAMES", "__version__"]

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
    """One API object of the library, with its own callback delivery thread."""

    def __init__(self):
        super().__init__()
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
