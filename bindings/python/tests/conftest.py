# SPDX-License-Identifier: MIT
"""The tests run against the package in this source tree, with the library
named by $OSTREVAN_LIBRARY (the build sets it)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
