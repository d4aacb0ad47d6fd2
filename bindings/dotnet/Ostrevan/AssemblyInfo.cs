// SPDX-License-Identifier: MIT
using System.Runtime.CompilerServices;

// The tests read the records' counts to check that the binding alone counts.
[assembly: InternalsVisibleTo("Ostrevan.Tests")]
