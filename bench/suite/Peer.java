// SPDX-License-Identifier: MIT
// Times Java's BigInteger on the cases that ostrevan_suite --dump writes, the
// way the suite times its libraries: one checked call (its result's digest
// must be GMP's), then batches of calls grown until one lasts the minimum CPU
// time of the calling thread, the last batch giving the time per call.  The
// earlier batches warm the JIT up.  A size whose call is predicted above the
// limit (growth exponent of the two sizes below it) is skipped.
//
//   java Peer CASES OUT MIN_TIME LIMIT
import java.io.BufferedReader;
import java.io.FileReader;
import java.io.PrintWriter;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.math.BigInteger;
import java.security.MessageDigest;
import java.util.HashMap;
import java.util.HashSet;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import java.util.function.Supplier;

public final class Peer {
    static volatile Object sink;
    static final ThreadMXBean THREADS = ManagementFactory.getThreadMXBean();

    static double cpuSeconds() { return THREADS.getCurrentThreadCpuTime() * 1e-9; }

    static BigInteger fromHex(String hex) {
        if (hex.length() % 2 == 1) hex = "0" + hex;
        byte[] bytes = new byte[hex.length() / 2];
        for (int i = 0; i < bytes.length; ++i)
            bytes[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
        return new BigInteger(1, bytes);
    }

    // Lower-case hexadecimal of the magnitude, from its bytes (linear time).
    static String toHex(BigInteger value) {
        byte[] bytes = value.abs().toByteArray();
        StringBuilder s = new StringBuilder(2 * bytes.length + 1);
        for (byte b : bytes) {
            s.append(Character.forDigit((b >> 4) & 15, 16));
            s.append(Character.forDigit(b & 15, 16));
        }
        int start = 0;
        while (start < s.length() - 1 && s.charAt(start) == '0') ++start;
        return (value.signum() < 0 ? "-" : "") + s.substring(start);
    }

    static String canonical(Object value) {
        if (value instanceof String) return (String) value;
        if (value instanceof BigInteger[]) {
            BigInteger[] pair = (BigInteger[]) value;
            return toHex(pair[0]) + "," + toHex(pair[1]);
        }
        return toHex((BigInteger) value);
    }

    static String sha256(String text) throws Exception {
        byte[] digest = MessageDigest.getInstance("SHA-256").digest(text.getBytes("US-ASCII"));
        StringBuilder s = new StringBuilder();
        for (byte b : digest) s.append(String.format("%02x", b & 0xff));
        return s.toString();
    }

    static double predict(TreeMap<Integer, Double> measured, int size) {
        if (measured.isEmpty()) return 0;
        Map.Entry<Integer, Double> last = measured.lastEntry();
        double exponent = 2;
        if (measured.size() >= 2) {
            Map.Entry<Integer, Double> before = measured.lowerEntry(last.getKey());
            exponent = Math.log(last.getValue() / before.getValue()) / Math.log((double) last.getKey() / before.getKey());
            exponent = Math.min(3.2, Math.max(1.0, exponent));
        }
        return last.getValue() * Math.pow((double) size / last.getKey(), exponent);
    }

    static String secondsText(double s) {
        return s >= 100 ? String.format("%.0f s", s) : String.format("%.2g s", s);
    }

    static double timeCase(Supplier<Object> call, double minTime) {
        long iterations = 1;
        while (true) {
            double start = cpuSeconds();
            for (long i = 0; i < iterations; ++i) sink = call.get();
            double elapsed = cpuSeconds() - start;
            if (elapsed >= minTime || iterations >= 1_000_000_000L) return elapsed / iterations;
            double grow = elapsed <= 0 ? 10 : Math.min(10.0, Math.max(1.4 * minTime / elapsed, 1.2));
            iterations = Math.max(iterations + 1, (long) (iterations * grow));
        }
    }

    public static void main(String[] args) throws Exception {
        double minTime = Double.parseDouble(args[2]), limit = Double.parseDouble(args[3]);
        Map<String, TreeMap<Integer, Double>> history = new HashMap<>();
        Set<String> skipped = new HashSet<>();
        try (BufferedReader lines = new BufferedReader(new FileReader(args[0]));
             PrintWriter out = new PrintWriter(args[1])) {
            String line;
            while ((line = lines.readLine()) != null) {
                String[] f = line.split(" ");
                String op = f[0], digest = f[2];
                int size = Integer.parseInt(f[1]);
                TreeMap<Integer, Double> measured = history.computeIfAbsent(op, k -> new TreeMap<>());
                String prefix = op + "\t" + size + "\tjava\t";
                double predicted = predict(measured, size);
                if (skipped.contains(op) || predicted > limit) {
                    skipped.add(op);
                    out.println(prefix + "skipped\t0\tskipped (too slow: about " + secondsText(predicted) + " a call predicted)");
                    out.flush();
                    continue;
                }
                final String text = op.equals("fromdec") ? f[3] : null;
                final BigInteger a = f.length > 3 && text == null ? fromHex(f[3]) : null;
                final BigInteger b = f.length > 4 ? fromHex(f[4]) : null;
                final BigInteger m = f.length > 5 ? fromHex(f[5]) : null;
                Supplier<Object> call;
                switch (op) {
                    case "mul": call = () -> a.multiply(b); break;
                    case "sqr": call = () -> a.multiply(a); break;
                    case "add": call = () -> a.add(b); break;
                    case "divrem": call = () -> a.divideAndRemainder(b); break;
                    case "todec": call = () -> a.toString(); break;
                    case "fromdec": call = () -> new BigInteger(text); break;
                    case "sqrt": call = () -> a.sqrt(); break;
                    case "gcd": call = () -> a.gcd(b); break;
                    case "modinv": call = () -> a.modInverse(b); break;
                    case "modpow": call = () -> a.modPow(b, m); break;
                    case "modpoweven": call = () -> a.modPow(b, m); break;
                    default: continue;
                }
                double start = cpuSeconds();
                Object value = call.get();
                double first = cpuSeconds() - start;
                if (!sha256(canonical(value)).equals(digest)) {
                    out.println(prefix + "wrong\t0\twrong result");
                    out.flush();
                    continue;
                }
                measured.put(size, Math.max(first, 1e-9));
                if (first > limit) {
                    out.println(prefix + "ok\t" + first * 1e9 + "\tone call");
                    out.flush();
                    continue;
                }
                double perCall = timeCase(call, minTime);
                measured.put(size, Math.max(perCall, 1e-9));
                out.println(prefix + "ok\t" + perCall * 1e9 + "\t");
                out.flush();
                System.out.printf("%-10s %8d java %14.0f ns%n", op, size, perCall * 1e9);
            }
        }
    }
}
