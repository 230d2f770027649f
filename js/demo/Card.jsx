// A titled card of the demo's pages, in the theme's colours. `style` sizes the box, `titleSize`
// the title.
import { View, Text, namedStyles } from 'fernwick';
import { useTheme } from './theme.js';

export function Card({ title, style = undefined, titleSize = 15, children }) {
  const theme = useTheme();
  return (
    <View style={[styles.card, style, { backgroundColor: theme.card, borderColor: theme.border }]}>
      <Text style={[styles.title, { fontSize: titleSize, color: theme.text }]}>{title}</Text>
      {children}
    </View>
  );
}

const styles = namedStyles({
  card: { gap: 8, padding: 12, borderWidth: 1, borderRadius: 8 },
  title: { fontWeight: 'bold' },
});
