"""Which device each of COM1 to COM4 stands for, as the libraries' platform
layer sees it: the path in ACIDCOM_COM<n> when that is set and not empty,
else /dev/ttyS0 to /dev/ttyS3."""

import os

PORTS = (1, 2, 3, 4)


def variable_of_port(port):
    """"ACIDCOM_COM2" for port 2."""
    return f"ACIDCOM_COM{port}"


def mapped_by_environment(port):
    """True when the device of the port comes from its environment variable."""
    return bool(os.environ.get(variable_of_port(port)))


def device_of_port(port):
    """The device that port 1 to 4 opens now."""
    if mapped_by_environment(port):
        return os.environ[variable_of_port(port)]
    return f"/dev/ttyS{port - 1}"
