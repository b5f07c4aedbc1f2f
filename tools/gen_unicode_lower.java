public class gen_unicode_lower {
    public static void main(String[] a) {
        StringBuilder sb = new StringBuilder();
        int n = 0;
        for (int cp = 0; cp <= 0x10FFFF; cp++) {
            int lo = Character.toLowerCase(cp);
            if (lo != cp) {
                sb.append(String.format("{0x%04X, 0x%04X},", cp, lo));
                if (++n % 6 == 0) sb.append("\n"); else sb.append(" ");
            }
        }
        System.out.println("// " + n + " pairs");
        System.out.print(sb);
        System.out.println();
    }
}
